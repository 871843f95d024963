#pragma once

#include <QByteArray>

namespace quibbet::test {

// An editor state (N + ".json") whose current state holds one solid
// redaction box, as the editor writes it.
inline const QByteArray kRedactedEditorState =
    R"({"v":"6.0.0","m":true,"p":1,"h":[{"l":[]},{"l":[{"id":"A"}]}],)"
    R"("r":{"A":{"t":"paint","x":0,"y":0,"sc":1,"i":{"m":"redact","o":[[1,1],[40,20]],)"
    R"("c":4278190080,"s":4,"t":1,"f":false,"rk":"solid","sd":7}}},)"
    R"("w":[],"i":{"w":100,"h":100},"l":{"w":100,"h":100}})";

}  // namespace quibbet::test
