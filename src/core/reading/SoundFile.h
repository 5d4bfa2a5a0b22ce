#pragma once

#include "FileColumns.h"

#include <string>
#include <string_view>

namespace orvalis {

// True when head, a file's first bytes, begins as a sound file that libsndfile reads
// does (RIFF, RIFX, RF64, BW64, W64, AIFF, FLAC, CAF).
bool LooksLikeSoundFile(std::string_view head) noexcept;

// Every channel of a sound file of 8- or 16-bit PCM samples, named "NAME:k" after its
// file's name: a signed sample s as s + 32768, an unsigned 8-bit one as it is. Throws
// EFOpenError when the file cannot be opened, EFormatError ("rec.wav: 24-bit samples;
// only 8- and 16-bit PCM can be opened", or what keeps libsndfile from reading it) when
// it holds no such samples, ELoadCancelled when pulse asks, EOutOfMemory. Samples that
// end before the length the file's header gives are kept, with the shortfall as the
// fault.
FileColumns ReadSoundFile(const std::string& fileName, const ReadPulse& pulse);

} // namespace orvalis
