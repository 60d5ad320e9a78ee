/* main.c - names in every scope C has: a static function and a static
 * variable of the same names as other.c's, a function's static in a
 * function that keeps its code and in one inlined everywhere, a global,
 * and a constant table placed among the code. */
int total;                      /* global */
static int hidden_count;        /* this file's; other.c has its own */

__attribute__((section(".text.table"), used))
const unsigned char table_in_code[8] = {1, 2, 3, 4, 5, 6, 7, 8};

int other_tick(int step);

__attribute__((noinline)) static int helper(int x)
{
    hidden_count += x;
    return hidden_count * 3;
}

__attribute__((noinline)) int tick(int step)
{
    static int calls;           /* a function's static */
    calls++;
    return helper(step) + calls;
}

static inline __attribute__((always_inline)) int count_inlined(void)
{
    static int inlined_calls;   /* of a function without code of its own */
    return ++inlined_calls;
}

int main(void)
{
    for (;;) {
        total += tick(table_in_code[total & 7]) + other_tick(2) + count_inlined();
    }
}
