#pragma once

#include <QList>
#include <algorithm>
#include <cstdio>

// A benchmark's figure beside its floor measured in the same run: one line
// for people and one Markdown table row (marked "TABLE ") that bench/run-all
// gathers into one table.
inline double medianOf(QList<double> values) {
    if (values.isEmpty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

inline void printAgainstFloor(const char* name, QList<double> values, const QList<double>& floor,
                              const char* unit, const char* floorName) {
    if (values.isEmpty()) {
        std::printf("%-40s no figures\n", name);
        std::printf("TABLE | %s | no figures | | |\n", name);
        return;
    }
    std::sort(values.begin(), values.end());
    const double median = values.at(values.size() / 2);
    const double floorMedian = medianOf(floor);
    const double ratio = floorMedian > 0 ? median / floorMedian : -1;
    std::printf(
        "%-40s min %8.1f  median %8.1f  max %8.1f %-3s (n=%lld) | %s median %8.1f (n=%lld) | ratio %5.2fx\n",
        name, values.first(), median, values.last(), unit, static_cast<long long>(values.size()), floorName,
        floorMedian, static_cast<long long>(floor.size()), ratio);
    std::printf("TABLE | %s | %.1f / %.1f / %.1f %s | %.1f %s (%s) | %.2f× |\n", name, values.first(), median,
                values.last(), unit, floorMedian, unit, floorName, ratio);
    std::fflush(stdout);
}
