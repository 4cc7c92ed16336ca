#pragma once
// This computer made a new terminal of its store: a new device key, and from the back end a
// terminal number of its own for it. For a terminal whose data folder was copied from another
// (a cloned disk): both ran under one number and one key, and the store LAN stopped the later
// one's invoice numbering until this is done.
#include <QCoro/QCoroTask>

class PosApi;
class PrefStore;
class Session;

namespace thiet_bi_moi {

// Asks the back end for the store's assignment under a new device key; once it answered with a
// number, keeps the key (preferences) and the number (session). Answers the new number. Throws
// the back end's failure, or std::runtime_error without a store or without a number in the
// answer; nothing is changed then (the old key and number stay, so the numbering stays stopped).
QCoro::Task<qint64> lam(PosApi& api, Session& session, PrefStore& prefs);

}  // namespace thiet_bi_moi
