/* small_main.c - the scopes of C for a small target's compiler: a global,
 * a static and a static function of the same names as small_other.c's,
 * and a function's static, which such a compiler keeps in memory. */
int total;
static int hidden_count;

int other_tick(int step);

static int helper(int x)
{
    hidden_count += x;
    return hidden_count * 3;
}

int tick(int step)
{
    static int calls;
    calls++;
    return helper(step) + calls;
}

void main(void)
{
    for (;;)
        total += tick(total & 7) + other_tick(2);
}
