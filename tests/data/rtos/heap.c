/* heap.c - a first-fit heap that merges free blocks, with counters of the
 * bytes left now and at the fewest. */
#include "kernel.h"

#define HEAP_BYTES 8192

/* This header sits in front of each block. size counts the header itself, and next links only free
   blocks, kept in address order. */
struct block {
    struct block *next;
    size_t size;
};

static uint8_t heap[HEAP_BYTES] __attribute__((aligned(8)));
/* start is a list head outside the heap with size 0. end is a zero-sized block at the heap's top
   that ends the free list, and it is null until the first k_alloc. */
static struct block start, *end;
static size_t free_bytes_remaining;
static size_t minimum_ever_free_bytes;
static size_t allocations, frees;

static void heap_init(void)
{
    struct block *first = (struct block *)heap;
    end = (struct block *)(heap + HEAP_BYTES - sizeof(struct block));
    end->size = 0;
    end->next = 0;
    first->size = (size_t)((uint8_t *)end - heap);
    first->next = end;
    start.next = first;
    start.size = 0;
    free_bytes_remaining = minimum_ever_free_bytes = first->size;
}

/* Walks to the last free block below b. It merges b into that block if they touch, and into the
   following block if they touch, but never into end. */
static void insert_free_block(struct block *b)
{
    struct block *at = &start;
    while (at->next < b)
        at = at->next;
    if ((uint8_t *)at + at->size == (uint8_t *)b) {
        at->size += b->size;
        b = at;
    }
    if ((uint8_t *)b + b->size == (uint8_t *)at->next && at->next != end) {
        b->size += at->next->size;
        b->next = at->next->next;
    } else {
        b->next = at->next;
    }
    if (at != b)
        at->next = b;
}

void *k_alloc(size_t size)
{
    void *p = 0;
    k_enter_critical();
    if (!end)
        heap_init();
    /* Adds the header and rounds up to a multiple of 8. With an 8-byte header, a request of 10
       bytes becomes 24. */
    size = (size + sizeof(struct block) + 7u) & ~(size_t)7u;
    struct block *prev = &start, *b = start.next;
    while (b->size < size && b->next) {
        prev = b;
        b = b->next;
    }
    if (b != end && b->size >= size) {
        prev->next = b->next;
        /* Splits only when the remainder exceeds two headers. Otherwise the whole block is handed
           out and its size keeps the extra bytes. */
        if (b->size - size > 2 * sizeof(struct block)) {
            struct block *rest = (struct block *)((uint8_t *)b + size);
            rest->size = b->size - size;
            b->size = size;
            insert_free_block(rest);
        }
        free_bytes_remaining -= b->size;
        if (free_bytes_remaining < minimum_ever_free_bytes)
            minimum_ever_free_bytes = free_bytes_remaining;
        allocations++;
        p = b + 1;
    }
    k_exit_critical();
    return p;
}

void k_free(void *p)
{
    if (!p)
        return;
    struct block *b = (struct block *)p - 1;
    k_enter_critical();
    free_bytes_remaining += b->size;
    frees++;
    insert_free_block(b);
    k_exit_critical();
}

size_t k_free_bytes(void)
{
    return free_bytes_remaining;
}
