#pragma once

// The tables of tst_sandbox's data-driven cases, kept apart from the checks.
namespace sandbox_test {

// method, path, apiKey, token (kind), status, message
void addAuthRows();
// method, path, contentType, body ({project}, {ticket} filled in), status
void addBadRequestRows();
// pieces, statuses, closed
void addProtocolRows();

}  // namespace sandbox_test
