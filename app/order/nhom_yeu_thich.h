#pragma once
// The store's favourite groups: named sets of variation ids that become the product-group tabs
// of the sales screen, with their stored JSON form (and the older comma list still read).
#include <optional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// A set of variation ids kept in the order they were first added.
class TapMon {
 public:
  TapMon() = default;
  TapMon(std::initializer_list<QString> ids) {
    for (const QString& id : ids) them(id);
  }
  // Adds the id unless it is there already; whether it was added.
  bool them(const QString& id) {
    if (co_.contains(id)) return false;
    co_.insert(id);
    ds_ << id;
    return true;
  }
  bool xoa(const QString& id) {
    if (!co_.remove(id)) return false;
    ds_.removeOne(id);
    return true;
  }
  bool contains(const QString& id) const { return co_.contains(id); }
  qsizetype size() const { return ds_.size(); }
  bool isEmpty() const { return ds_.isEmpty(); }
  const QStringList& ds() const { return ds_; }
  bool operator==(const TapMon& o) const { return ds_ == o.ds_; }

 private:
  QStringList ds_;
  QSet<QString> co_;
};

// One favourite group: its name as entered and its pinned variation ids (ids that no longer
// match a catalog item stay and are written back).
struct NhomMon {
  QString ten;
  TapMon mon;
  bool operator==(const NhomMon&) const = default;
};

// The favourite groups in tab order. A value: copies never share groups.
struct NhomYeuThich {
  QList<NhomMon> nhom;

  // The stored text. Never fails: empty, unreadable or wrongly shaped text gives no groups (never
  // a part of them). Text that begins with neither "{" nor "[" is the older comma list of ids,
  // read as one group "FAVOURITES".
  static NhomYeuThich tuJson(const std::optional<QString>& text);
  // Compact JSON {"nhom":[{"ten":...,"mon":[...]},...]}; never empty, also without groups.
  QString sangJson() const;
  // A deep copy (the value's own copy; kept for the editor, which edits a copy).
  NhomYeuThich sao() const { return *this; }
  // The number of pinned ids over all groups; an id in two groups counts twice.
  qint64 tongMon() const;

  bool operator==(const NhomYeuThich&) const = default;
};
