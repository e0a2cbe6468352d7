// The one sort of the data structures (ds_list_sort, ds_grid_sort): a
// bottom-up merge sort that stays in bounds whatever the comparison answers
// (RValue_Compare does not keep a consistent order across kinds) and puts
// numbers before strings that are not numbers. Main thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "runner/core/rvalue.h"

// Order of two values for the sorts: negative when a goes first, with
// direction 1 (ascending) or -1 (descending). A pair that compares greater
// both ways (a number against a string that is not one) puts the number
// first in either direction; pairs that cannot be ordered count as equal.
int32_t Ds_SortOrder(const RValue* a, const RValue* b, int32_t direction, double precision);

// Sorts count items in place, stably, by the values key(item) gives. Items
// are moved as raw bytes (no copies, no reference counts touched).
template <typename Item, typename Key>
void Ds_MergeSort(Item* items, int32_t count, int32_t direction, double precision, Key key) {
    static_assert(std::is_trivially_destructible_v<Item> || std::is_same_v<Item, RValue>);
    if (count < 2) return;
    auto* scratch = static_cast<Item*>(std::malloc(static_cast<size_t>(count) * sizeof(Item)));
    if (scratch == nullptr) throw std::bad_alloc();
    Item* from = items;
    Item* to = scratch;
    for (int32_t width = 1; width < count; width = width > count / 2 ? count : width * 2) {
        for (int32_t start = 0; start < count; start += std::min(2 * width, count - start)) {
            const int32_t middle = start + std::min(width, count - start);
            const int32_t end = middle + std::min(width, count - middle);
            int32_t left = start;
            int32_t right = middle;
            for (int32_t out = start; out < end; ++out) {
                const bool takeLeft = right >= end || (left < middle && Ds_SortOrder(key(from[left]), key(from[right]),
                                                                                       direction, precision) <= 0);
                std::memcpy(static_cast<void*>(&to[out]), takeLeft ? &from[left++] : &from[right++], sizeof(Item));
            }
        }
        std::swap(from, to);
    }
    if (from != items) std::memcpy(static_cast<void*>(items), from, static_cast<size_t>(count) * sizeof(Item));
    std::free(scratch);
}
