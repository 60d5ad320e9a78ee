/* small_other.c - a second file with names of its own that small_main.c
 * also uses. */
static int hidden_count = 5;

static int helper(int x)
{
    return x - hidden_count++;
}

int other_tick(int step)
{
    static int calls = 1;
    calls += step;
    return helper(calls);
}
