// Growable arrays indexed from 0: CPtrArray, CStringArray and their typed and numeric kin.
// Reads outside the array give a default value, writes outside it are ignored, and
// references to an element outside it throw std::out_of_range: a wrong index is never
// a stray memory access.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/CString.h"
#include "platform/WinTypes.h"

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
public:
    CArray() = default;

    INT_PTR GetSize() const noexcept { return static_cast<INT_PTR>(v_.size()); }
    INT_PTR GetCount() const noexcept { return GetSize(); }
    BOOL IsEmpty() const noexcept { return v_.empty(); }
    INT_PTR GetUpperBound() const noexcept { return GetSize() - 1; }

    // New elements are value-initialised (null pointers, zeros, empty strings). nGrowBy
    // is accepted for compatibility; growth is amortised whatever its value.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
        (void)nGrowBy;
        v_.resize(static_cast<size_t>(std::max<INT_PTR>(nNewSize, 0)));
    }
    void FreeExtra() { v_.shrink_to_fit(); }
    void RemoveAll() noexcept { v_.clear(); }

    TYPE GetAt(INT_PTR nIndex) const { return InRange(nIndex) ? v_[static_cast<size_t>(nIndex)] : TYPE(); }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) {
        if (InRange(nIndex)) v_[static_cast<size_t>(nIndex)] = newElement;
    }
    TYPE& ElementAt(INT_PTR nIndex) { return v_.at(Checked(nIndex)); }
    const TYPE& ElementAt(INT_PTR nIndex) const { return v_.at(Checked(nIndex)); }
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
    const TYPE& operator[](INT_PTR nIndex) const { return ElementAt(nIndex); }
    TYPE* GetData() noexcept { return v_.data(); }
    const TYPE* GetData() const noexcept { return v_.data(); }

    // Grows the array to nIndex + 1 when needed; a negative index is ignored.
    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement) {
        if (nIndex < 0) return;
        if (nIndex >= GetSize()) {
            TYPE copy(newElement);   // newElement may refer into the array
            v_.resize(static_cast<size_t>(nIndex) + 1);
            v_[static_cast<size_t>(nIndex)] = std::move(copy);
            return;
        }
        v_[static_cast<size_t>(nIndex)] = newElement;
    }
    // Index of the new element.
    INT_PTR Add(ARG_TYPE newElement) {
        v_.push_back(TYPE(newElement));
        return GetSize() - 1;
    }
    // Index of the first appended element.
    INT_PTR Append(const CArray& src) {
        INT_PTR first = GetSize();
        std::vector<TYPE> copy(src.v_);
        v_.insert(v_.end(), copy.begin(), copy.end());
        return first;
    }
    void Copy(const CArray& src) {
        if (this != &src) v_ = src.v_;
    }

    // An index at or past the end grows the array to nIndex + nCount first.
    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1) {
        if (nIndex < 0 || nCount <= 0) return;
        TYPE copy(newElement);
        if (nIndex >= GetSize()) v_.resize(static_cast<size_t>(nIndex));
        v_.insert(v_.begin() + nIndex, static_cast<size_t>(nCount), copy);
    }
    void InsertAt(INT_PTR nStartIndex, const CArray* pNewArray) {
        if (nStartIndex < 0 || !pNewArray || pNewArray->IsEmpty()) return;
        std::vector<TYPE> copy(pNewArray->v_);
        if (nStartIndex >= GetSize()) v_.resize(static_cast<size_t>(nStartIndex));
        v_.insert(v_.begin() + nStartIndex, copy.begin(), copy.end());
    }
    // Removes up to nCount elements from nIndex; the part outside the array is ignored.
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1) {
        if (nIndex < 0 || nIndex >= GetSize() || nCount <= 0) return;
        INT_PTR end = std::min(GetSize(), nIndex + std::min(nCount, GetSize()));
        v_.erase(v_.begin() + nIndex, v_.begin() + end);
    }

    // Range-for support.
    auto begin() noexcept { return v_.begin(); }
    auto end() noexcept { return v_.end(); }
    auto begin() const noexcept { return v_.begin(); }
    auto end() const noexcept { return v_.end(); }

private:
    bool InRange(INT_PTR i) const noexcept { return i >= 0 && i < GetSize(); }
    size_t Checked(INT_PTR i) const {
        if (!InRange(i)) throw std::out_of_range("array index out of range");
        return static_cast<size_t>(i);
    }

    std::vector<TYPE> v_;
};

typedef CArray<void*, void*> CPtrArray;
typedef CArray<CString, const CString&> CStringArray;
typedef CArray<DWORD, DWORD> CDWordArray;
typedef CArray<UINT, UINT> CUIntArray;
typedef CArray<WORD, WORD> CWordArray;
typedef CArray<BYTE, BYTE> CByteArray;

// A pointer array that hands out TYPE (a pointer type) instead of void*.
template <class BASE, class TYPE>
class CTypedPtrArray : public BASE {
public:
    TYPE GetAt(INT_PTR nIndex) const { return static_cast<TYPE>(BASE::GetAt(nIndex)); }
    TYPE& ElementAt(INT_PTR nIndex) { return reinterpret_cast<TYPE&>(BASE::ElementAt(nIndex)); }
    TYPE operator[](INT_PTR nIndex) const { return static_cast<TYPE>(BASE::ElementAt(nIndex)); }
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
    void SetAt(INT_PTR nIndex, TYPE ptr) { BASE::SetAt(nIndex, ptr); }
    void SetAtGrow(INT_PTR nIndex, TYPE ptr) { BASE::SetAtGrow(nIndex, ptr); }
    INT_PTR Add(TYPE ptr) { return BASE::Add(ptr); }
    void InsertAt(INT_PTR nIndex, TYPE ptr, INT_PTR nCount = 1) { BASE::InsertAt(nIndex, ptr, nCount); }
    INT_PTR Append(const CTypedPtrArray& src) { return BASE::Append(src); }
    void Copy(const CTypedPtrArray& src) { BASE::Copy(src); }
};
