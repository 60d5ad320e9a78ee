/* A small host program whose listings show what 64-bit programs and
   relocatable objects bring: 16-digit addresses, undefined symbols and
   an optional hook declared weak and never defined. */
#include <stdio.h>

int counter;
extern void Tick_hook(void) __attribute__((weak));
extern int Buffer_len(void);
extern void timer_add(int);

static int twice(int x)
{
    return 2 * x;
}

int step(int x)
{
    counter += twice(x);
    if (Tick_hook)
        Tick_hook();
    timer_add(x);
    return counter + Buffer_len();
}

int main(void)
{
    printf("%d\n", step(3));
    return 0;
}
