// Tables of 8.x keywords: rows of a value, its keyword and a description (a text or a string
// id), looked up by value or by keyword in any case. The rule sets' actions use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/CString.h"

template <class Description>
struct CfgKeywordRow {
    int32_t value;
    const char* keyword;
    Description description;
};

// The row of a value; null for none.
template <class Row, size_t N>
const Row* FindKeywordRow(const Row (&rows)[N], int32_t value)
{
    for (const Row& row : rows) {
        if (row.value == value)
            return &row;
    }
    return nullptr;
}

// The row of a keyword, in any case; null for none.
template <class Row, size_t N>
const Row* FindKeywordRow(const Row (&rows)[N], std::string_view keyword)
{
    for (const Row& row : rows) {
        if (fl::CompareNoCase(keyword, row.keyword) == 0)
            return &row;
    }
    return nullptr;
}

// The keyword of a value; "???" for a value of no row.
template <class Row, size_t N>
const char* KeywordOf(const Row (&rows)[N], int32_t value)
{
    const Row* row = FindKeywordRow(rows, value);
    return row ? row->keyword : "???";
}
