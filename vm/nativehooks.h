// The marshaller's links into the engine threads, installed at DLL start.
#pragma once

void installNativeHooks();
