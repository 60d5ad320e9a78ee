/* The application of the AVR firmware: main calls tick forever. The
   functions nothing calls are discarded by --gc-sections. */
volatile unsigned char counter;
volatile unsigned char spare;

void unused_add(unsigned char n)
{
    spare += n;
    spare ^= 0x5a;
}

void unused_clear(void)
{
    spare = 0;
}

void tick(void)
{
    counter++;
}

int main(void)
{
    for (;;)
        tick();
}
