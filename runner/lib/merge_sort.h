// A merge sort that stays inside its arrays whatever the comparison answers,
// for comparisons that need not be an ordering (script comparators, values
// compared by difference with NaN among them).
#pragma once

#include <cstddef>
#include <vector>

// Sorts items[0..n) by less (a strict "a before b"); equal items may end in
// any order. Every read and write stays in bounds even when less answers
// inconsistently; then the order is unspecified but every item is kept.
// Items are moved with assignment; T must be cheap to copy.
template <typename T, typename Less>
void MergeSort_Bounded(T* items, size_t n, Less less) {
    if (n < 2) return;
    std::vector<T> scratch(items, items + n);
    T* from = items;
    T* to = scratch.data();
    // Bottom-up: runs of width w in `from` are merged into `to`, then the
    // buffers swap roles.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = lo + width < n ? lo + width : n;
            const size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t i = lo;
            size_t j = mid;
            size_t k = lo;
            while (i < mid && j < hi) to[k++] = less(from[j], from[i]) ? from[j++] : from[i++];
            while (i < mid) to[k++] = from[i++];
            while (j < hi) to[k++] = from[j++];
        }
        T* swap = from;
        from = to;
        to = swap;
    }
    if (from != items) {
        for (size_t i = 0; i < n; ++i) items[i] = from[i];
    }
}
