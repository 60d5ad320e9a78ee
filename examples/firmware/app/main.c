/* main.c - blink an LED each time the counter wraps.
 * Bare metal: vector table, reset handler and main live here. */
#include <stdint.h>
#include "counter.h"
#include "../drivers/led.h"

/* Symbols provided by the linker script */
extern uint32_t _sidata, _sdata, _edata, _sbss, _ebss, _estack;

#define SYSTICK_CTRL  (*(volatile uint32_t *)0xE000E010u)
#define SYSTICK_LOAD  (*(volatile uint32_t *)0xE000E014u)
#define SYSTICK_VAL   (*(volatile uint32_t *)0xE000E018u)

volatile uint32_t tick_count;              /* zero-initialised */
uint32_t blink_period = 500u;              /* initialised data */
const char firmware_name[] = "blinky-1.0"; /* read-only data */
static volatile uint8_t tick_pending;      /* file-local, zero-initialised */
/* Starting at 0xFFFFFFFF, this differs from counter_wraps at the first wrap, where counter_wraps
   is 1, so that wrap toggles the LED. */
static uint32_t last_wrap = 0xFFFFFFFFu;   /* file-local, initialised */

int main(void);
void Reset_Handler(void);
void Default_Handler(void);
void SysTick_Handler(void);

/* Fault handlers: weak aliases, so an application may override them. */
void NMI_Handler(void) __attribute__((weak, alias("Default_Handler")));
void HardFault_Handler(void) __attribute__((weak, alias("Default_Handler")));
void SVC_Handler(void) __attribute__((weak, alias("Default_Handler")));
void PendSV_Handler(void) __attribute__((weak, alias("Default_Handler")));

__attribute__((noinline))
static void delay(uint32_t loops)
{
    while (loops-- != 0u) {
        __asm__ volatile ("nop");
    }
}

__attribute__((noinline))
static void systick_start(uint32_t reload)
{
    /* SysTick counts from LOAD down to 0 inclusive, so a period of reload clocks needs reload - 1:
       8000 gives 7999. */
    SYSTICK_LOAD = reload - 1u;
    SYSTICK_VAL = 0u;
    /* Writing 7 sets the enable, interrupt and processor-clock bits, so the counter starts and
       raises SysTick_Handler each period. */
    SYSTICK_CTRL = 7u;
}

void SysTick_Handler(void)
{
    tick_count++;
    tick_pending = 1u;
}

void Default_Handler(void)
{
    for (;;) {
    }
}

void Reset_Handler(void)
{
    /* Initialised data is copied from its load image and .bss zeroed before main, since
       counter_limit, blink_period and last_wrap are read there. */
    uint32_t *src = &_sidata;
    uint32_t *dst = &_sdata;

    while (dst < &_edata) {
        *dst++ = *src++;
    }
    for (dst = &_sbss; dst < &_ebss; dst++) {
        *dst = 0u;
    }
    (void)main();
    /* Should main return, the core stays in Default_Handler's endless loop. */
    Default_Handler();
}

/* The first entry is the initial stack pointer and the rest follow the exception order; the zeros
   fill reserved slots. */
__attribute__((section(".isr_vector"), used))
static void (*const vector_table[16])(void) = {
    (void (*)(void))&_estack,
    Reset_Handler,
    NMI_Handler,
    HardFault_Handler,
    Default_Handler,   /* MemManage */
    Default_Handler,   /* BusFault */
    Default_Handler,   /* UsageFault */
    0, 0, 0, 0,
    SVC_Handler,
    Default_Handler,   /* DebugMonitor */
    0,
    PendSV_Handler,
    SysTick_Handler,
};

int main(void)
{
    led_init(5u);
    led_blink(3u);
    counter_reset();
    counter_set_step(2u);
    systick_start(8000u);

    for (;;) {
        /* Ticks that arrive during delay collapse into one, so the counter steps at most once per
           pass. */
        if (tick_pending != 0u) {
            tick_pending = 0u;
            /* With step 2 and limit 10 the steps return 2, 4, 6, 8, 0, so the LED toggles on every
               fifth handled tick. */
            if (counter_step() == 0u && counter_wraps != last_wrap) {
                last_wrap = counter_wraps;
                led_toggle();
            }
        }
        delay(blink_period);
    }
}
