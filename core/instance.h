// One engine instance: the unit a host works with. It owns a heap and
// everything made from it -- the module table, the engine threads, the
// symbol tables, callbacks, file-system hooks, the file-number table, the
// DLL-procedure hooks and the calling-convention map.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "zor_types.h"
#include "zor_file.h"
#include "zor_instance.h"
#include "context.h"
#include "lock.h"
#include "objlongs.h"

class zorSymbolTable;
struct zorModule;
struct zorGlobalStore;
struct zorFileBlock;
struct zorOpenFile;
struct zorOleState;

#define ZOR_VERSION 832
#define ZOR_MODULE_SLOTS 255
#define ZOR_FILE_SLOTS 256
#define ZOR_CALLCONV_COUNT 26
#define ZOR_CALLBACK_LISTS 8
#define ZOR_INSTANCE_PRIVATE_LONGS 6
#define ZOR_INSTANCE_SIGNATURE 0x1A5C0DE5u

// Private object longs of an instance.
#define ZOR_ILONG_CLIENT_DATA (-2)
#define ZOR_ILONG_DDE (-3)
#define ZOR_ILONG_TYPELIB_REGISTRARS (-4)
#define ZOR_ILONG_SQL_CONNECTIONS (-5)

// Bits of the host's flags word (public as ZOR_IF_*); the code that owns each
// behaviour reads its bit.
#define ZOR_IFLAG_EMPTY_STRING_DEREF ZOR_IF_EMPTY_STRING_DEREF
#define ZOR_IFLAG_CALLBACK_REG_LOCAL ZOR_IF_CALLBACK_REG_LOCAL
#define ZOR_IFLAG_DIALOG_SUSPENDS ZOR_IF_DIALOG_SUSPENDS
#define ZOR_IFLAG_YIELD_IN_DIALOG ZOR_IF_YIELD_IN_DIALOG
#define ZOR_IFLAG_DIALOG_UNITS ZOR_IF_DIALOG_UNITS
#define ZOR_IFLAG_ADT_DECL_FLAG ZOR_IF_ADT_DECL_FLAG
#define ZOR_IFLAG_CHECK_OBJECTS ZOR_IF_CHECK_OBJECTS
#define ZOR_IFLAG_KEEP_CRLF ZOR_IF_KEEP_CRLF
#define ZOR_IFLAG_BLANK_BEFORE_DOT ZOR_IF_BLANK_BEFORE_DOT
#define ZOR_IFLAG_THREAD_ERROR_NOW ZOR_IF_THREAD_ERROR_NOW
#define ZOR_IFLAG_COUNT_ALL_BUTTONS ZOR_IF_COUNT_ALL_BUTTONS
#define ZOR_IFLAG_LONG_CLASS_NAMES ZOR_IF_LONG_CLASS_NAMES
#define ZOR_IFLAG_COPY_STRING_VARIANTS ZOR_IF_COPY_STRING_VARIANTS
#define ZOR_IFLAG_GETOBJECT_CREATES ZOR_IF_GETOBJECT_CREATES

// Values of the engine's state word.
#define ZOR_ISTATE_SENDKEYS 2
#define ZOR_ISTATE_TYPES_REMOVED 4
#define ZOR_ISTATE_COMPILING 8

// The instance's resource texts, each loaded from the string table.
enum zorResTextId {
  ZOR_RT_OK, ZOR_RT_CANCEL, ZOR_RT_YES, ZOR_RT_NO, ZOR_RT_ABORT, ZOR_RT_RETRY,
  ZOR_RT_IGNORE, ZOR_RT_STOP, ZOR_RT_QUESTION, ZOR_RT_EXCLAMATION,
  ZOR_RT_INFORMATION, ZOR_RT_LIST_SIZE, ZOR_RT_FONT_FACE, ZOR_RT_FONT_SIZE,
  ZOR_RT_INPUTBOX_TITLE, ZOR_RT_MSGBOX_TITLE, ZOR_RT_NO_SQL, ZOR_RT_NO_DDE,
  ZOR_RT_NO_CLIPBOARD, ZOR_RT_MODULE_EXT, ZOR_RT_DLL_EXT, ZOR_RT_COUNT
};

// One slot of the file-number table: the open file (null when free) and the
// slot's own lock.
struct zorFileSlot {
  zorOpenFile *file = nullptr;
  zorLock lock;
};

// The eight file-system hooks in the form they were installed in (fsMode
// bit 0 tells which).
union zorFsHookTable {
  zorFileSystem plain;
  zorFileSystemEx ex;
};

// DLL-procedure hooks; each receives the instance's context first.
typedef HMODULE (ZORCALLBACK *zorDllLoadHook)(zorContext *context, const char *name);
typedef void (ZORCALLBACK *zorDllFreeHook)(zorContext *context, HMODULE module);
typedef FARPROC (ZORCALLBACK *zorGetProcHook)(zorContext *context, HMODULE module,
                                              const char *nameOrOrdinal);

// A node of one of the eight host callback lists.
struct zorCallbackNode {
  void *callback;
  zorCallbackNode *next;
};

class zorInstance : public zorObjLongs, public zorErrorSink, public zorContext {
public:
  zorInstance();
  ~zorInstance() override;

  // Runs the construction steps after the members exist; a non-zero status
  // means the instance must be deleted together with its heap owner.
  zorStatus construct(HWND owner, int16_t publicLongs);

  // zorObject
  zorThread *getThread() override { return nullptr; }
  void *getWorkArea() override { return nullptr; }
  zorInstance *getInstance() override { return this; }
  zorInstance *getOwnerInstance() override { return this; }
  zorThread *getRunThread() override { return nullptr; }
  zorAllocCtx *getContextHeap() override { return heapOwner; }
  void lock() override {}
  void unlock() override {}
  zorAllocCtx *getHeap() override { return heapOwner; }
  zorParser *getCompiler() override { return nullptr; }
  zorThread *getExecThread() override { return nullptr; }
  zorInstance *getCurrentInstance() override { return this; }
  zorErrorSink *getErrorSink() override { return this; }
  // Slot 19.
  virtual zorContext *getContext() { return this; }

  // zorErrorSink: the instance ignores reported errors.
  void onError(int16_t, uint32_t) override {}
  void onErrorText(int16_t, const char *) override {}

  // zorContext
  zorStatus setCodeOffset(uint16_t) override { return ZOR_ERR_CTX_NOT_AVAILABLE; }
  zorStatus getCodeOffset(uint16_t *) override { return ZOR_ERR_CTX_NOT_AVAILABLE; }
  zorStatus getMe(void **) override { return ZOR_ERR_CTX_NOT_AVAILABLE; }
  zorStatus getModule(zorModuleHandle *module) override;
  zorStatus getObjectType(zorDataType *) override { return ZOR_ERR_CTX_NOT_AVAILABLE; }
  zorStatus getObjectClassValue(uint32_t *) override { return ZOR_ERR_CTX_NOT_AVAILABLE; }
  void postError() override;
  void onErrorStored() override {}

  // Memory of the instance heap (zero-filled; null when out of memory).
  void *alloc(uint32_t size);
  void freeMem(void *block);
  char *strDup(const char *text);

  // A resource text; never null (an empty text when it could not be loaded).
  const char *resText(zorResTextId id) const;

  // The DLL-procedure hooks (dllhooks.cpp): null when the instance has no
  // such hook; a null handle is never passed to the free hook. An ordinal is
  // passed as a value below 0x10000 in place of the entry name.
  HMODULE loadDllLibrary(const char *name);
  void freeDllLibrary(HMODULE module);
  FARPROC getDllProcAddress(HMODULE module, const char *nameOrOrdinal);

  // --- members, in layout order ---
  zorAllocCtx *heapOwner = nullptr;
  uint32_t flags = 0;  // the host's flags word
  uint32_t state = 0;  // the engine's state word (ZOR_ISTATE_*)

  zorLock moduleLock;
  uint16_t moduleSlotCount = 0;
  zorModule **modules = nullptr;
  uint16_t moduleSerial = 0;    // serial of the last module loaded
  uint8_t moduleSweeping = 0;   // a reachability sweep is in progress

  zorLock threadLock;
  zorThread *threads = nullptr;  // head of the engine-thread list

  zorGlobalStore *globals = nullptr;  // absent until the first global
  // Held by script code while it reads or writes global variables (lock
  // selector 0xFF): engine threads on several OS threads share them.
  zorLock globalVarLock;

  uint16_t fsMode = 0;  // bit 0 Ex hooks (instance first), bit 1 host hooks
  zorFsHookTable fsHooks = {};

  char *sourcePath = nullptr;
  char *binaryPath = nullptr;

  zorFileBlock *fileBlocks = nullptr;  // buffered-file record blocks

  zorLock fileTableLock;
  zorFileSlot fileSlots[ZOR_FILE_SLOTS];

  zorLock breakpointLock;

  HWND ownerWnd = nullptr;
  struct zorScopeTables *scopes = nullptr;  // the permanent and compile scope tables

  char *resTexts[ZOR_RT_COUNT] = {};

  // Numeric settings read from the string table.
  uint32_t listSize = 0;
  uint16_t dialogWidthUnit = 0;
  uint16_t dialogHeightUnit = 0;
  uint16_t dialogFontPointSize = 0;
  uint16_t activeDialogLimit = 0;

  zorLock oleLock;
  zorOleState *oleState = nullptr;

  zorModuleHandle contextModule = (zorModuleHandle)-1;

  zorDllLoadHook dllLoadHook = nullptr;
  zorDllFreeHook dllFreeHook = nullptr;
  zorGetProcHook getProcHook = nullptr;
  uint32_t callConvMap[ZOR_CALLCONV_COUNT] = {};

  // Host callbacks.
  void *yieldCallback = nullptr;
  uint16_t yieldInterval = 0;
  uint16_t yieldForm = 0;
  uint16_t yieldMode = 0;
  uint16_t yieldCountdown = 0;
  uint32_t yieldDeadline = 0;
  void *errorTextCallback = nullptr;
  void *userIOCallback = nullptr;
  uint16_t userIOForm = 0;
  void *emitCallback = nullptr;
  zorCallbackNode *callbackLists[ZOR_CALLBACK_LISTS] = {};

  // The last error reported for this instance (set through errors.h).
  uint16_t lastErrorNumber = 0;
  char lastErrorText[ZOR_CTX_TEXT_SIZE] = {};

  // Module whose strings the resource texts prefer (null: the engine's own).
  HINSTANCE resourceModule = nullptr;

  // Guards against foreign pointers at the API: set while the instance lives.
  uint32_t signature = 0;
};

// True when the pointer names an instance that is alive now (it is looked up
// in the registry of live instances before anything is read through it).
bool zorIsLiveInstance(const zorInstance *instance);

// The live instance of which the pointer is the instance itself, its context
// base or its error-sink base; null for anything else.
zorInstance *zorInstanceOfBase(const void *part);

// The process-wide current instance is zorCurrentInstance (process.h).
