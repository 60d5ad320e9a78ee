/* queue.c - fixed-size queues of items copied in and out. */
#include <string.h>
#include "kernel.h"

/* Items live in the same allocation right after this header, from head up to tail. write and read
   advance around that ring, and waiting counts the items in it. */
struct k_queue {
    uint8_t *head, *tail, *write, *read;
    uint32_t length, item_size, waiting;
};

static uint32_t queues_created;
static uint32_t items_dropped;

struct k_queue *k_queue_create(uint32_t length, uint32_t item_size)
{
    struct k_queue *q = k_alloc(sizeof *q + length * item_size);
    if (!q)
        return 0;
    q->head = (uint8_t *)(q + 1);
    q->tail = q->head + length * item_size;
    q->write = q->read = q->head;
    q->length = length;
    q->item_size = item_size;
    q->waiting = 0;
    queues_created++;
    return q;
}

static void copy_in(struct k_queue *q, const void *item)
{
    memcpy(q->write, item, q->item_size);
    q->write += q->item_size;
    /* Wraps to head after the last slot. With length 8, write returns to head after the eighth
       copy. */
    if (q->write >= q->tail)
        q->write = q->head;
    q->waiting++;
}

static void copy_out(struct k_queue *q, void *item)
{
    memcpy(item, q->read, q->item_size);
    q->read += q->item_size;
    if (q->read >= q->tail)
        q->read = q->head;
    q->waiting--;
}

int k_queue_send(struct k_queue *q, const void *item)
{
    int sent = 0;
    k_enter_critical();
    /* Never blocks: a full queue drops the item and returns 0. With a length of 0, every send
       fails. */
    if (q->waiting < q->length) {
        copy_in(q, item);
        sent = 1;
    } else {
        items_dropped++;
    }
    k_exit_critical();
    return sent;
}

int k_queue_receive(struct k_queue *q, void *item)
{
    int got = 0;
    k_enter_critical();
    if (q->waiting > 0) {
        copy_out(q, item);
        got = 1;
    }
    k_exit_critical();
    return got;
}
