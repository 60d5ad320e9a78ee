/* main.c - a firmware of two modules for SDCC: a global, a const table, a
 * function's static, and a static variable and a static function whose
 * names other.c uses for statics of its own. */
#include "other.h"

static unsigned char hidden_count;
int visible;
const unsigned char table[4] = {1, 2, 3, 5};

static int helper(int x)
{
    hidden_count++;
    return x + table[x & 3];
}

int tick(void)
{
    static int calls;
    calls++;
    return helper(calls);
}

#if defined(__SDCC_mcs51)
/* A special function register and a bit: addresses of spaces of their own. */
__sfr __at(0x90) port;
__bit ready;
#endif

void main(void)
{
    for (;;) {
        visible = tick() + count_up(visible);
#if defined(__SDCC_mcs51)
        ready = !ready;
        port = (unsigned char)visible;
#endif
    }
}
