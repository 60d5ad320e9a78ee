/* The application of the Cortex-M firmware: main counts forever. The
   functions nothing calls are discarded by --gc-sections; one of them has
   the default handler's code, so its size. */
volatile unsigned counter;
volatile unsigned spare;
void unused_spin(void)
{
    for (;;)
        ;
}

unsigned unused_mix(unsigned n)
{
    spare += n * 3;
    return spare ^ n;
}

static void tick(void)
{
    counter++;
}

int main(void)
{
    for (;;)
        tick();
}
