// The one error type of mdhost: a message for the user, reported as "mdhost: <message>" with
// exit status 1.
#pragma once

#include <stdexcept>

namespace mdhost {

class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace mdhost
