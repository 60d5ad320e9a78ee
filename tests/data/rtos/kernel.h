/* kernel.h - a small preemptive kernel for a Cortex-M4F: tasks of fixed
 * priorities, a tick, delays, queues and a heap. */
#ifndef KERNEL_H
#define KERNEL_H

#include <stddef.h>
#include <stdint.h>

#define K_PRIORITIES 4
#define K_STACK_WORDS 128

typedef void (*k_entry)(void *arg);

/* value is the sort key, the wake tick in a delayed list. owner is the list now holding the node,
   which k_list_remove needs. */
struct k_node {
    struct k_node *next, *prev;
    uint32_t value;
    void *owner;
};

/* end is a sentinel node, so an empty list points at itself and no link is null. */
struct k_list {
    struct k_node end;
    uint32_t count;
};

/* sp must be the first field, because PendSV_Handler stores and loads the saved stack pointer at
   the task's own address. The stack grows down from the end of stack. */
struct k_task {
    uint32_t *sp;
    struct k_node state;
    uint32_t priority;
    uint32_t stack[K_STACK_WORDS];
    const char *name;
};

struct k_queue;

void k_list_init(struct k_list *list);
void k_list_insert_end(struct k_list *list, struct k_node *node);
void k_list_insert_sorted(struct k_list *list, struct k_node *node);
void k_list_remove(struct k_node *node);

struct k_task *k_task_create(k_entry entry, void *arg, uint32_t priority, const char *name);
void k_start(void);
void k_delay(uint32_t ticks);
uint32_t k_ticks(void);
void k_tick(void);
void k_yield(void);
void k_switch_context(void);
extern struct k_task *volatile k_current;

struct k_queue *k_queue_create(uint32_t length, uint32_t item_size);
int k_queue_send(struct k_queue *q, const void *item);
int k_queue_receive(struct k_queue *q, void *item);

void *k_alloc(size_t size);
void k_free(void *p);
size_t k_free_bytes(void);

void k_port_start_first_task(void);
uint32_t *k_port_init_stack(uint32_t *top, k_entry entry, void *arg);
void k_enter_critical(void);
void k_exit_critical(void);

#endif
