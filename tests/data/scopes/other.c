/* other.c - a second file with names of its own that main.c also uses. */
static int hidden_count = 5;

__attribute__((noinline)) static int helper(int x)
{
    return x - hidden_count++;
}

__attribute__((noinline)) int other_tick(int step)
{
    static int calls = 1;
    calls += step;
    return helper(calls);
}
