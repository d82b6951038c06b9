// libjpeg's messages (warnings such as "Premature end of JPEG file") go to the engine's debug
// log (foundation/DebugLog.h), never to standard error, wherever the engine runs the library.
#pragma once

struct jpeg_common_struct;

namespace svtrengine {

// For the output_message of a libjpeg error manager: the formatted message as one line of the
// debug log.
void jpegMessageToDebugLog(jpeg_common_struct* cinfo);

} // namespace svtrengine
