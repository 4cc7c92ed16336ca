#pragma once
// The store server's kitchen claims as the kitchen printing uses them: before a print the
// unsent range [sentQty, qty] of each pending line is claimed (after the table itself has been
// pushed); the server grants, per line, the part no other terminal holds. Ranges of lines that
// did not print are given back. The store-LAN side fills this in; without it (or while no store
// server is reached) the kitchen prints unguarded.
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

// {line uid: [from, to]}
using BanDoLuotBep = QMap<QString, std::pair<qint64, qint64>>;

class LuotBep {
 public:
  virtual ~LuotBep() = default;
  // A store server takes part now (the terminal shares tables and a gate is set).
  virtual bool coMayChu() const = 0;
  // Pushes the table, then claims; the granted map, or none when the server cannot be reached.
  virtual QCoro::Task<std::optional<BanDoLuotBep>> giuLuotBep(qint64 ban, BanDoLuotBep xin) = 0;
  // Gives ranges back; not awaited by the caller, never throws.
  virtual void traLuotBep(qint64 ban, BanDoLuotBep tra) = 0;
};
