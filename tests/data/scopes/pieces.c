/* pieces.c - functions whose code the compiler splits into pieces: a hot
 * part and a cold one (name.cold) that GCC moves away from it for the
 * paths that end in a cold function, or the pieces of clang's basic-block
 * sections. A static and a global function in pieces, a function's static
 * of one, and a file's static. */
volatile int sink;
static int errors;              /* this file's */

__attribute__((cold, noreturn, noinline)) void fail(int code)
{
    sink = code;
    for (;;)
        ;
}

__attribute__((noinline)) static int scaled(int y)
{
    if (y == 12345) {
        sink = y;
        sink += y * y;
        fail(y);
    }
    return y + 1;
}

__attribute__((noinline)) int work(int x)
{
    static int calls;           /* a static of a function in pieces */
    calls++;
    if (x < 0) {
        for (int i = 0; i < 10; i++)
            sink += i * x;
        errors++;
        fail(sink);
    }
    return x * 3 + errors;
}

int main(void)
{
    for (;;)
        sink = work(sink) + scaled(sink);
}
