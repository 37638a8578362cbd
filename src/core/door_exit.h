// The door's ways out. Every path through the door ends in one of these: the
// normal exit, the error trap, the carrier-lost ending, the fatal
// configuration error and the end of the caller's time. Each does its steps
// and then throws DoorEnded, which only RunDoor (core/start_up.h) catches, so
// that the stack unwinds to the one place where the door ends; nothing
// catches it midway. The process always exits with code 0.
//
// Writing an ending of your own (an order's closing screen, a refused
// upgrade): show what the caller should see, write the report, then call
// DoorExit(ctx). A failure of the file services goes to ErrorExit; a carrier
// loss or the end of the time reaches OnCarrierLost or TimeExpired from the
// terminal by itself.
#pragma once

#include <string>
#include <string_view>

#include "core/door_context.h"

namespace meridane {

// Thrown by every exit once its steps are done. Not an error: do not catch.
struct DoorEnded {};

// The normal end: "  Returning to main menu.", a two-second pause for a
// remote caller, the port closed, the local screen given back whole (rows
// 1-25, light grey on black).
[[noreturn]] void DoorExit(DoorContext& ctx);

// The error trap: the error's own message (when it has one), the
// "Error type:" line for a non-zero `errorNumber`, the "Ecode error:" line for
// a non-zero `dosError`, on the local screen only; a three-second pause (a
// local key cuts it short); then DoorExit. The caller sees only the goodbye.
[[noreturn]] void ErrorExit(DoorContext& ctx, int errorNumber, int dosError);

// ErrorExit for a failed file service (256 + n): by its trap number, or with
// the number itself as the DOS error when it has no trap of its own.
[[noreturn]] void FileErrorExit(DoorContext& ctx, int dosError);

// The caller hung up: the port is closed (the call is local from here), the
// sysop is told, a transaction under way is reported, then DoorExit.
[[noreturn]] void OnCarrierLost(DoorContext& ctx);

// The caller sent no key for the idle limit: ended as a carrier loss is, but
// the sysop's line says why (kIdleEndSysopLine), since the line did not drop.
[[noreturn]] void OnIdleEnd(DoorContext& ctx);

// A configuration or file problem: the message on the local screen only,
// then a dated entry ("ERROR: " and the message) appended to the report and
// the log (default paths beside the text screens), then DoorExit.
[[noreturn]] void FatalConfigError(DoorContext& ctx, std::string_view message);

// The caller's minutes are used up: a transaction under way is reported,
// " Sorry, John - your time has expired for this call." in Yellow, then
// DoorExit.
[[noreturn]] void TimeExpired(DoorContext& ctx);

// Installs the terminal's error trap (ErrorExit). Done first at start-up.
void ArmErrorTrap(DoorContext& ctx);
// Starts the caller's time limit: `minutes` after ctx.startedAt the next wait
// for a key ends in TimeExpired. Nothing for 0 or fewer minutes.
void ArmTimeLimit(DoorContext& ctx, std::int32_t minutes);
// Starts the idle limit: `minutes` without a key during one wait end the call
// in OnIdleEnd. Nothing for 0 or fewer minutes.
void ArmIdleLimit(DoorContext& ctx, int minutes);
// Makes a carrier loss end in OnCarrierLost (remote callers only).
void ArmCarrierLost(DoorContext& ctx);
// A local caller whose keyboard input has ended (standard input at its end)
// can never answer: the wait ends in OnCarrierLost, as if the caller had hung
// up, instead of lasting for ever.
void ArmInputEnded(DoorContext& ctx);

// The texts of the error trap.
// The error's own message, or an empty text when it has none.
std::string_view ErrorMessage(int errorNumber);
// "Error type: 53  has occurred."
std::string ErrorTypeLine(int errorNumber);
// "Ecode error: 259 ; 0  0 "
std::string EcodeLine(int dosError);

inline constexpr std::string_view kGoodbyeLine = "  Returning to main menu.";
// Ahead of the error lines when a file was refused by the link rule.
inline constexpr std::string_view kRefusedFileLine = "Refused to open ";
inline constexpr std::string_view kCarrierLostLine = " Carrier lost ... returning to main menu.";
inline constexpr std::string_view kIdleEndSysopLine =
    " Caller idle too long ... returning to main menu.";

}  // namespace meridane
