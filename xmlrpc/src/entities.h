// Entity encoding into a buffer sized beforehand, for the writer.
#pragma once

#include <cstddef>
#include <string_view>

namespace KvtXmlRpc::detail {

// Length of text once its five special characters are written as entities.
std::size_t encodedEntitiesSize(std::string_view text);
// Writes the encoded text at first (room for encodedEntitiesSize bytes) and
// returns its end.
char* writeEncodedEntities(char* first, std::string_view text);

}  // namespace KvtXmlRpc::detail
