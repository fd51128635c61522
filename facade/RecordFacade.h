// The lifecycle every record-wrapping facade class shares, and the array hand-over rules between host
// arrays of facade objects and engine lists.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "facade/DataTypeConverter.h"
#include "facade/Host.h"

namespace Quenor_Base {

/// Owns one engine record. Parameterless construction makes a default record; the adopting constructor
/// takes ownership of a given one. Dispose() frees it and may be repeated; the destructor disposes. Any
/// other call after Dispose() raises Host::InvalidOperationError.
///
/// GetData(), get_Data() and Dispose() are the base's own and are not redeclared by derived classes, so a
/// call through a reference to the base behaves exactly as one through the derived class. A class that
/// hands out a fresh copy of its record on every GetData()/Data call (MElevationDifference,
/// MOppositeLevelDiff) overrides HandOut(); a class that holds more than its record (copies it hands
/// out, points its record lists) releases that in DisposeExtra(), which Dispose() always calls.
template <class Record>
class RecordFacade {
public:
    using RecordType = Record;

    RecordFacade() : m_pData(std::make_unique<Record>()) {}
    /// Adopts the record (a null pointer makes an object without data).
    explicit RecordFacade(std::unique_ptr<Record> record) : m_pData(std::move(record)) {}
    RecordFacade(const RecordFacade&) = delete;
    RecordFacade& operator=(const RecordFacade&) = delete;
    virtual ~RecordFacade() { m_pData.reset(); }

    /// A copy of the record handed out (see HandOut()).
    Record get_Data() const { return *HandOut(); }
    /// The record handed out (see HandOut()), still owned by this object.
    Record* GetData() { return HandOut(); }
    /// Frees what the derived class holds beside the record (DisposeExtra()), then the record; harmless
    /// when repeated.
    void Dispose() noexcept {
        DisposeExtra();
        m_pData.reset();
    }
    /// False once disposed.
    bool IsLive() const { return m_pData != nullptr; }

protected:
    Record& Live() const {
        if (!m_pData) throw Host::InvalidOperationError("the object has been disposed");
        return *m_pData;
    }
    /// What GetData() returns and Data copies: the record itself unless a derived class hands out
    /// something else. Host::InvalidOperationError after Dispose().
    virtual Record* HandOut() const { return &Live(); }
    /// Frees what a derived class holds beside the record; called first by every Dispose(). Not called
    /// by the destructor (the derived members are gone by then and free themselves).
    virtual void DisposeExtra() noexcept {}
    /// Name member -> host string.
    Host::String GetText(const std::string& narrow) const { return m_dataConverter.NarrowToString(narrow); }
    /// Host string -> name member (null raises Host::NullReferenceError; the member is then unchanged).
    void SetText(std::string& narrow, const Host::String& text) const {
        narrow = m_dataConverter.StringToNarrow(text);
    }

    std::unique_ptr<Record> m_pData;
    DataTypeConverter m_dataConverter;
};

/// The record type behind facade class M (what M::GetData() points to).
template <class M>
using RecordOf = std::remove_pointer_t<decltype(std::declval<M&>().GetData())>;

/// Host array -> the records in place (borrowed). A null array is empty; a null element raises
/// Host::NullReferenceError. Not for classes whose GetData() replaces an internal copy on every call
/// (an object given twice would leave a stale pointer): copy those with CopyRecords/CopyRecordValues.
template <class M>
std::vector<RecordOf<M>*> BorrowRecords(const Host::Array<Host::Ref<M>>& array) {
    std::vector<RecordOf<M>*> list;
    if (!array) return list;
    list.reserve(array->size());
    for (const auto& item : *array) {
        if (!item) throw Host::NullReferenceError("a host array holds a null element");
        list.push_back(item->GetData());
    }
    return list;
}

/// Host array -> owned copies of the records, in array order. Each record is copied as soon as it is
/// obtained (a class whose GetData() refreshes an internal record may hand out one pointer per call).
template <class M>
std::vector<std::unique_ptr<RecordOf<M>>> CopyRecords(const Host::Array<Host::Ref<M>>& array) {
    std::vector<std::unique_ptr<RecordOf<M>>> list;
    if (!array) return list;
    list.reserve(array->size());
    for (const auto& item : *array) {
        if (!item) throw Host::NullReferenceError("a host array holds a null element");
        list.push_back(std::make_unique<RecordOf<M>>(*item->GetData()));
    }
    return list;
}

/// Host array -> copies of the records by value, in array order (copied as soon as obtained).
template <class M>
std::vector<RecordOf<M>> CopyRecordValues(const Host::Array<Host::Ref<M>>& array) {
    std::vector<RecordOf<M>> list;
    if (!array) return list;
    list.reserve(array->size());
    for (const auto& item : *array) {
        if (!item) throw Host::NullReferenceError("a host array holds a null element");
        list.push_back(*item->GetData());
    }
    return list;
}

namespace detail {
template <class R>
const R& Deref(const R& record) { return record; }
template <class R>
const R& Deref(const R* record) { return *record; }
template <class R>
const R& Deref(R* record) { return *record; }
template <class R>
const R& Deref(const std::unique_ptr<R>& record) { return *record; }
}  // namespace detail

/// Engine list (owned pointers, borrowed pointers or values) -> new host array whose objects own copies
/// of the records, in list order.
template <class M, class List>
Host::Array<Host::Ref<M>> WrapCopies(const List& list) {
    std::vector<Host::Ref<M>> out;
    out.reserve(list.size());
    for (const auto& entry : list)
        out.push_back(std::make_shared<M>(std::make_unique<RecordOf<M>>(detail::Deref(entry))));
    return out;
}

/// Records made for a result -> new host array that adopts them without copying.
template <class M>
Host::Array<Host::Ref<M>> WrapAdopted(std::vector<std::unique_ptr<RecordOf<M>>> list) {
    std::vector<Host::Ref<M>> out;
    out.reserve(list.size());
    for (auto& entry : list) out.push_back(std::make_shared<M>(std::move(entry)));
    return out;
}

}  // namespace Quenor_Base
