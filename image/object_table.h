// Numbered slots that grow on demand, plus a list of dynamically numbered
// records.
//
// Object numbers 0 .. SlotCount()-1 name slots; AnySlot (-1) asks for a new
// list record, whose number is then its address. A record is occupied when
// Occupied(record) is true; a value-initialised record is vacant.
//
// Record pointers stay valid until the table grows (claiming a slot at or
// beyond the slot count moves the slots), or, for list records, until they
// are freed.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "image/record_list.h"

namespace wt {

using ObjectNumber = intptr_t;
inline constexpr ObjectNumber AnySlot = -1;

template <typename Record>
class ObjectTable {
 public:
  using ReleaseOperation = void (*)(ObjectNumber);

  // CreateObjectTable: `step` slots at first, all vacant; the list empty.
  ObjectTable(int32_t step, ReleaseOperation release)
      : step_(step), release_(release), records_(static_cast<size_t>(step)) {}

  int32_t SlotCount() const { return static_cast<int32_t>(records_.size()); }
  int32_t GrowthStep() const { return step_; }

  // The record for `number`, to be filled by the caller. Grows the table to
  // number + step slots when the number lies beyond it, and calls the release
  // operation on a slot before handing it out again. Null only when AnySlot
  // cannot get a new list record, or the number is below -1.
  Record* ClaimObject(ObjectNumber number) {
    if (number == AnySlot) return list_.PushListRecord();
    if (number < 0 || number > INT32_MAX - step_) return nullptr;
    if (number >= SlotCount()) {
      try {
        records_.resize(static_cast<size_t>(number + step_));
      } catch (const std::bad_alloc&) {
        return nullptr;  // the table stays as it was
      }
    }
    if (release_ != nullptr) release_(number);
    return &records_[static_cast<size_t>(number)];
  }

  // The occupied record with that number, or null.
  Record* FindObject(ObjectNumber number) {
    Record* record = nullptr;
    if (number >= 0 && number < SlotCount()) {
      record = &records_[static_cast<size_t>(number)];
    } else if (auto* node = list_.NodeOf(reinterpret_cast<Record*>(number))) {
      record = &node->record;
    }
    return record != nullptr && Occupied(*record) ? record : nullptr;
  }

  // Makes a slot vacant, or takes a list record out of the list.
  void FreeObject(ObjectNumber number) {
    if (number >= 0 && number < SlotCount()) {
      records_[static_cast<size_t>(number)] = Record{};
    } else {
      list_.UnlinkListRecord(reinterpret_cast<Record*>(number));
    }
  }

  // Enumeration: occupied slots in ascending order, then every list record
  // from the oldest to the newest. The cursors move before a record is
  // returned, so the caller may free it and go on.
  void RewindObjects() {
    walk_index_ = 0;
    walk_node_ = list_.Oldest();
  }
  Record* NextObject(ObjectNumber* number) {
    while (walk_index_ < SlotCount()) {
      const int32_t index = walk_index_++;
      Record& record = records_[static_cast<size_t>(index)];
      if (Occupied(record)) {
        *number = index;
        return &record;
      }
    }
    if (walk_node_ != nullptr) {
      auto* node = walk_node_;
      walk_node_ = node->previous;
      *number = NumberOf(&node->record);
      return &node->record;
    }
    return nullptr;
  }

  static ObjectNumber NumberOf(const Record* list_record) {
    return reinterpret_cast<ObjectNumber>(list_record);
  }

 private:
  int32_t step_;
  ReleaseOperation release_;
  std::vector<Record> records_;
  RecordList<Record> list_;
  int32_t walk_index_ = 0;
  typename RecordList<Record>::Node* walk_node_ = nullptr;
};

}  // namespace wt
