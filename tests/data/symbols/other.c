/* other.c - a second file with a file-local variable of the same name as
 * one of data.c's, and global data of its own. */
#include "symbols.h"

static int count = 2;
int blink_mode = 1;
const int mode_count = 3;

int bump(void)
{
    count++;
    return count + blink_mode + mode_count;
}
