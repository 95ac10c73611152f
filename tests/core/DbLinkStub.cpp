// Until the database layer's implementation is in this tree, the few members of
// db::Connection that the program-wide values touch are given here so that these tests
// link. The console connection is never opened by them. Weak, so a real implementation
// linked in wins; compiled to nothing as soon as platform/Db.cpp exists.
#if !__has_include("platform/Db.cpp")
#include "platform/Db.h"

namespace db {
class EngineConnection {};

__attribute__((weak)) Connection::Connection() = default;
__attribute__((weak)) Connection::~Connection() = default;
__attribute__((weak)) void Connection::close() { m_engine.reset(); }
__attribute__((weak)) bool Connection::isOpen() const { return m_engine != nullptr; }
}  // namespace db
#endif
