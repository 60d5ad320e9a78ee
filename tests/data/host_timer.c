/* What host.c leaves undefined in its object file. */
static int last;

void timer_add(int x)
{
    last = x;
}

int Buffer_len(void)
{
    return last;
}
