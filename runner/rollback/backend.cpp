// The base answers of the back-end operations a back end leaves alone.
#include "runner/rollback/backend.h"

// Supplies the answers a back end inherits for operations it does not override. None of them reads
// its arguments or keeps state, so the result is the caller's only sign: Ok lets the per-frame
// sequence carry on with nothing done, while Unsupported means the request was dropped.
RollbackResult Backend::Poll() { return RollbackResult::Ok; }
RollbackResult Backend::AdvanceFrame() { return RollbackResult::Ok; }
RollbackResult Backend::Reserved6() { return RollbackResult::Ok; }
RollbackResult Backend::Reserved7() { return RollbackResult::Ok; }
RollbackResult Backend::SetFrameDelay(int32_t) { return RollbackResult::Unsupported; }
RollbackResult Backend::Reserved9() { return RollbackResult::Unsupported; }
RollbackResult Backend::Reserved10() { return RollbackResult::Unsupported; }
RollbackResult Backend::Reserved11() { return RollbackResult::Unsupported; }
RollbackResult Backend::SetRandomInput(bool) { return RollbackResult::Unsupported; }
RollbackResult Backend::SyncOnFrame(bool) { return RollbackResult::Unsupported; }
RollbackResult Backend::StartGame() { return RollbackResult::Unsupported; }
RollbackResult Backend::Chat(const char*, int32_t) { return RollbackResult::Unsupported; }
RollbackResult Backend::SetPlayerPrefsFor(const uint8_t*, int32_t, int32_t) { return RollbackResult::Unsupported; }
RollbackResult Backend::SetPlayerPrefs(const uint8_t*, int32_t) { return RollbackResult::Unsupported; }
RollbackResult Backend::Reserved18() { return RollbackResult::Unsupported; }
RollbackResult Backend::SetExtraLatency(int32_t) { return RollbackResult::Unsupported; }
// Callers must test for -1 before using the answer in frame arithmetic.
int32_t Backend::GetCurrentFrame() { return -1; }
// The buffer stays exactly as passed in, so a caller that reads it afterwards must have
// initialised it.
void Backend::FillStatus(uint8_t*) {}
