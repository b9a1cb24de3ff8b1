// A doubly linked list of zero-initialised records, newest at the head.
//
// A record's address is its identity: PushListRecord hands it out,
// UnlinkListRecord takes it back. The list owns its nodes and frees any left
// when it is destroyed.
#pragma once

#include <new>

namespace wt {

template <typename Record>
class RecordList {
 public:
  struct Node {
    Node* next = nullptr;      // pushed before this one (toward the oldest)
    Node* previous = nullptr;  // pushed after this one (toward the head)
    Record record{};
  };

  RecordList() = default;
  ~RecordList() {
    while (head_ != nullptr) UnlinkListRecord(&head_->record);
  }
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;

  // A new value-initialised record at the head, or null when no memory is
  // left (the list then stays as it was).
  Record* PushListRecord() {
    Node* node = new (std::nothrow) Node();
    if (node == nullptr) return nullptr;
    if (head_ != nullptr) {
      node->next = head_;
      head_->previous = node;
    }
    head_ = node;
    return &node->record;
  }

  // Takes the record's node out of the list and frees it. The record must
  // be one this list handed out and has not taken back.
  void UnlinkListRecord(Record* record) {
    Node* node = NodeOf(record);
    if (node == nullptr) return;
    if (node == head_) {
      head_ = node->next;
      if (head_ != nullptr) head_->previous = nullptr;
    } else {
      node->previous->next = node->next;
      if (node->next != nullptr) node->next->previous = node->previous;
    }
    delete node;
  }

  // The node holding the record, or null when the record is not in the list.
  Node* NodeOf(const Record* record) const {
    for (Node* node = head_; node != nullptr; node = node->next) {
      if (&node->record == record) return node;
    }
    return nullptr;
  }

  Node* Head() const { return head_; }
  Node* Oldest() const {
    Node* node = head_;
    while (node != nullptr && node->next != nullptr) node = node->next;
    return node;
  }

 private:
  Node* head_ = nullptr;
};

}  // namespace wt
