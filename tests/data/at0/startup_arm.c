/* Start-up code of a Cortex-M firmware: the vector table and the reset
   handler, which sets up the data and calls main. */
extern unsigned long _estack;
extern unsigned long _sdata, _edata, _sidata, _sbss, _ebss;
int main(void);

void Reset_Handler(void)
{
    unsigned long *from = &_sidata, *to = &_sdata;
    while (to < &_edata)
        *to++ = *from++;
    for (to = &_sbss; to < &_ebss;)
        *to++ = 0;
    main();
    for (;;)
        ;
}

void Default_Handler(void)
{
    for (;;)
        ;
}

__attribute__((section(".vectors"), used)) void (*const vectors[])(void) = {
    (void (*)(void))&_estack,
    Reset_Handler,
    Default_Handler,
    Default_Handler,
};
