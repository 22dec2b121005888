/*
 * Turns an Error's Kind into two answers: whether the action behind it stays queued, and what the
 * user reads. Neither switch has a default, so a new ErrorKind needs a place in both.
 */
#include "inbox/service.h"

namespace inbox {

bool Retry(const Error& e) {
  switch (e.Kind) {
    // A refused account is worth another try because the user can correct services.txt, after
    // which the same action may go through.
    case ErrorKind::Refused:
    case ErrorKind::Server:
    case ErrorKind::NotJson:
    case ErrorKind::Network:
    case ErrorKind::Cancelled:
      return true;
    case ErrorKind::Rejected:
    case ErrorKind::TooLarge:
    case ErrorKind::NoContent:
      break;
  }
  return false;
}

std::string Sentence(const Error& e, const std::string& service) {
  switch (e.Kind) {
    case ErrorKind::Refused:
      return service + ": the service refused the account (see services.txt).";
    case ErrorKind::Server:
      return service + " failed (" + std::to_string(e.Status) + "); it will be asked again.";
    case ErrorKind::Rejected:
      return service + " turned a request down (" + std::to_string(e.Status) + ").";
    case ErrorKind::NotJson:
      return service + " answered with a web page: check its address in services.txt.";
    case ErrorKind::TooLarge:
      return service + " sent an answer too large to read.";
    case ErrorKind::NoContent:
      return service + " has no article for an entry.";
    case ErrorKind::Network:
      return service + " could not be reached; what was done offline is kept.";
    case ErrorKind::Cancelled:
      // A cancelled call has no case text of its own and takes the closing sentence.
      break;
  }
  return service + ": stopped.";
}

}  // namespace inbox
