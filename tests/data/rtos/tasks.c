/* tasks.c - the scheduler: ready lists by priority, the tick count, and
 * two delayed lists that swap when the tick count wraps. */
#include "kernel.h"

struct k_task *volatile k_current;

/* There is one ready list per priority. Higher numbers run first, and priority 0 holds the idle
   task. */
static struct k_list ready_lists[K_PRIORITIES];
static struct k_list delayed_a, delayed_b;
/* A delay whose wake tick wrapped past UINT32_MAX waits in the overflow list until tick_count
   itself wraps to 0, when the two lists swap. */
static struct k_list *delayed_list = &delayed_a;
static struct k_list *overflow_delayed_list = &delayed_b;
static volatile uint32_t tick_count;
static volatile uint32_t top_ready_priority;
/* Holds the earliest wake tick in the current delayed list, or UINT32_MAX when it is empty, so
   k_tick skips the list walk on most ticks. */
static uint32_t next_unblock_time = UINT32_MAX;
static uint32_t task_count;
static volatile int scheduler_running;
static struct k_task *idle_task;

static void init_lists(void)
{
    for (uint32_t p = 0; p < K_PRIORITIES; p++)
        k_list_init(&ready_lists[p]);
    k_list_init(&delayed_a);
    k_list_init(&delayed_b);
}

static void add_to_ready_list(struct k_task *t)
{
    if (t->priority > top_ready_priority)
        top_ready_priority = t->priority;
    t->state.owner = &ready_lists[t->priority];
    k_list_insert_end(&ready_lists[t->priority], &t->state);
}

static void reset_next_unblock_time(void)
{
    next_unblock_time = delayed_list->count == 0 ? UINT32_MAX : delayed_list->end.next->value;
}

static void switch_delayed_lists(void)
{
    struct k_list *t = delayed_list;
    delayed_list = overflow_delayed_list;
    overflow_delayed_list = t;
    reset_next_unblock_time();
}

static void idle(void *arg)
{
    static uint32_t idle_loops;
    (void)arg;
    for (;;) {
        idle_loops++;
        __asm__ volatile("wfi");
    }
}

struct k_task *k_task_create(k_entry entry, void *arg, uint32_t priority, const char *name)
{
    struct k_task *t = k_alloc(sizeof *t);
    if (!t)
        return 0;
    if (task_count == 0)
        init_lists();
    /* Priorities above the top are clamped to K_PRIORITIES - 1, which is 3. */
    t->priority = priority < K_PRIORITIES ? priority : K_PRIORITIES - 1;
    t->name = name;
    t->state.owner = 0;
    t->state.value = 0;
    t->sp = k_port_init_stack(&t->stack[K_STACK_WORDS], entry, arg);
    k_enter_critical();
    task_count++;
    add_to_ready_list(t);
    /* Before the scheduler runs, k_current becomes the first task created at the highest priority. */
    if (!k_current || t->priority > k_current->priority)
        k_current = t;
    k_exit_critical();
    return t;
}

void k_start(void)
{
    idle_task = k_task_create(idle, 0, 0, "idle");
    scheduler_running = 1;
    k_port_start_first_task();
}

uint32_t k_ticks(void)
{
    return tick_count;
}

void k_delay(uint32_t ticks)
{
    k_enter_critical();
    uint32_t wake = tick_count + ticks;
    struct k_task *t = k_current;
    k_list_remove(&t->state);
    t->state.value = wake;
    /* wake < tick_count means the addition wrapped. With tick_count 0xFFFFFFF0 and a delay of
       0x20, wake is 0x10 and the task goes to the overflow list. */
    t->state.owner = wake < tick_count ? overflow_delayed_list : delayed_list;
    k_list_insert_sorted(t->state.owner, &t->state);
    if (wake < next_unblock_time)
        next_unblock_time = wake;
    k_exit_critical();
    k_yield();
}

void k_tick(void)
{
    if (!scheduler_running)
        return;
    uint32_t now = ++tick_count;
    if (now == 0)
        switch_delayed_lists();
    /* Moves each task whose wake tick has come to its ready list. The list is sorted, so its first
       node is always the earliest. */
    while (now >= next_unblock_time && delayed_list->count > 0) {
        struct k_task *t = (struct k_task *)delayed_list->end.next->owner;
        t = (struct k_task *)((char *)delayed_list->end.next - offsetof(struct k_task, state));
        k_list_remove(&t->state);
        add_to_ready_list(t);
        reset_next_unblock_time();
    }
    k_yield();
}

void k_switch_context(void)
{
    /* Lowers the cached top priority past empty lists, stopping at 0. */
    while (ready_lists[top_ready_priority].count == 0 && top_ready_priority > 0)
        top_ready_priority--;
    struct k_list *list = &ready_lists[top_ready_priority];
    struct k_node *first = list->end.next;
    /* Rotates the head to the back, so tasks of equal priority take turns. */
    k_list_remove(first);
    first->owner = list;
    k_list_insert_end(list, first);
    k_current = (struct k_task *)((char *)first - offsetof(struct k_task, state));
}
