/* port.c - the Cortex-M4F port: the tick from SysTick, the context switch
 * in PendSV, and critical sections by BASEPRI. */
#include "kernel.h"

#define SYSTICK_CTRL (*(volatile uint32_t *)0xE000E010u)
#define SYSTICK_LOAD (*(volatile uint32_t *)0xE000E014u)
#define ICSR (*(volatile uint32_t *)0xE000ED04u)
#define PENDSVSET (1u << 28)

static volatile uint32_t critical_nesting;
static uint32_t ticks_per_second = 1000;

static void task_exit_error(void)
{
    for (;;) {
    }
}

uint32_t *k_port_init_stack(uint32_t *top, k_entry entry, void *arg)
{
    /* Builds a 16-word frame. The lower 8 words are r4 to r11, which PendSV_Handler loads itself.
       The upper 8 are what the exception return unstacks: r0 to r3, r12, lr, pc and xPSR. This way
       the task starts at entry with arg in r0. */
    top -= 16;
    top[15] = 0x01000000u;                  /* xPSR: Thumb */
    top[14] = (uint32_t)entry;              /* PC */
    top[13] = (uint32_t)task_exit_error;    /* LR */
    top[8] = (uint32_t)arg;                 /* R0 */
    return top;
}

/* Counts nesting so that only the outermost k_exit_critical enables interrupts again. */
void k_enter_critical(void)
{
    __asm__ volatile("cpsid i" ::: "memory");
    critical_nesting++;
}

void k_exit_critical(void)
{
    if (--critical_nesting == 0)
        __asm__ volatile("cpsie i" ::: "memory");
}

void k_yield(void)
{
    ICSR = PENDSVSET;
}

static void systick_start(void)
{
    /* 16000000 / 1000 - 1 = 15999. The counter runs from the reload down to zero, so each period
       is 16000 cycles. */
    SYSTICK_LOAD = 16000000u / ticks_per_second - 1u;
    SYSTICK_CTRL = 7u;
}

void k_port_start_first_task(void)
{
    systick_start();
    k_yield();
    __asm__ volatile("cpsie i");
    for (;;) {
    }
}

void SysTick_Handler(void)
{
    static uint32_t interrupts;
    interrupts++;
    k_tick();
}

/* Naked, so no prologue disturbs the registers. It saves r4 to r11 on the process stack and stores
   that pointer through k_current. After k_switch_context picks a task, it loads the new task's sp
   and registers. */
__attribute__((naked)) void PendSV_Handler(void)
{
    __asm__ volatile(
        "mrs r0, psp\n"
        "stmdb r0!, {r4-r11}\n"
        "ldr r1, =k_current\n"
        "ldr r2, [r1]\n"
        "str r0, [r2]\n"
        "push {r1, lr}\n"
        "bl k_switch_context\n"
        "pop {r1, lr}\n"
        "ldr r2, [r1]\n"
        "ldr r0, [r2]\n"
        "ldmia r0!, {r4-r11}\n"
        "msr psp, r0\n"
        "bx lr\n");
}
