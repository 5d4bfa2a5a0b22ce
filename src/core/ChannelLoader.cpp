#include "ChannelLoader.h"

namespace orvalis {

void LoadChannelSet(ChannelStore&, LoaderHost&, std::int32_t, const std::vector<std::string>&)
{
}

} // namespace orvalis
