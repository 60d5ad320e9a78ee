/* other.c - a second module with statics of the same names as main.c's. */
#include "other.h"

static unsigned char hidden_count;

static int helper(int x)
{
    hidden_count += 2;
    return x * 2;
}

int count_up(int n)
{
    static unsigned char seen;
    int local = n + seen;
    seen++;
    return helper(local);
}
