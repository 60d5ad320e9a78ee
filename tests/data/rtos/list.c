/* list.c - the doubly linked lists the scheduler keeps its tasks in. */
#include "kernel.h"

void k_list_init(struct k_list *list)
{
    list->end.next = list->end.prev = &list->end;
    list->end.value = UINT32_MAX;
    list->count = 0;
}

static void link_before(struct k_node *at, struct k_node *node)
{
    node->next = at;
    node->prev = at->prev;
    at->prev->next = node;
    at->prev = node;
}

void k_list_insert_end(struct k_list *list, struct k_node *node)
{
    link_before(&list->end, node);
    list->count++;
}

/* Equal values go after the existing ones, so tasks with the same wake tick keep their insertion
   order. */
void k_list_insert_sorted(struct k_list *list, struct k_node *node)
{
    struct k_node *at = list->end.next;
    while (at != &list->end && at->value <= node->value)
        at = at->next;
    link_before(at, node);
    list->count++;
}

/* Finds the list through node->owner. With a null owner only the neighbours' links change. The
   node's own links and owner are left untouched. */
void k_list_remove(struct k_node *node)
{
    struct k_list *list = (struct k_list *)node->owner;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    if (list)
        list->count--;
}
