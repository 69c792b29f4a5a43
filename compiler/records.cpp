// Record types: type entries, member layout without padding, layout close.
#include "records.h"
#include "datatype.h"
#include "decl.h"
#include "declhooks.h"
#include "errors.h"
#include "frame.h"
#include "parser.h"
#include "scope.h"
#include "symbols.h"

// Lays out a record type in three steps that share one running offset in the parser's declaration
// state. beginTypeDefinition enters the type and zeroes the offset, declareTypeMember puts a
// member there and moves it to the member's end, and endTypeDefinition turns it into the layout
// size. The offset is not kept in the type, so a definition has to be closed before the next one
// begins.
zorRecordTypeSymbol *beginTypeDefinition(zorParser &P, const char *name, bool permanent,
                                         uint32_t lookupFlags) {
  if (!name || !*name) return nullptr;
  zorInstance *inst = P.instance;
  if (findType(name, inst, lookupFlags)) {
    P.raiseErrorf(ZOR_ERR_TYPE_REDEFINITION, name);
    return nullptr;
  }
  zorSymbolTable *table =
      scopeTable(inst, permanent ? ZOR_SCOPE_PERMANENT : ZOR_SCOPE_MODULE, true);
  if (!table) return nullptr;
  zorRecordTypeSymbol *type = newTypeSymbol<zorRecordTypeSymbol>(inst, permanent, name);
  if (!type) return nullptr;
  type->storageClass = ZOR_SC_MODULE;
  // Until the insert succeeds the entry belongs to this function, so a refused one is deleted
  // here.
  if (!table->insert(inst, type)) {
    delete type;
    return nullptr;
  }
  declState(P).typeOffset = 0;
  return type;
}

zorFieldSymbol *declareTypeMember(zorParser &P, zorRecordTypeSymbol *type, const char *name,
                                  zorDataType datatype, bool permanent, int32_t offset) {
  if (!type || !name || datatype == ZOR_DT_VOID) return nullptr;
  zorInstance *inst = P.instance;
  // A record holding itself by value would have no finite size. This case and the two below only
  // change the datatype to VOID: the member is still added, with size 0, so its name is known to
  // later lookups.
  if ((datatype & 0xFFFF0000u) == (type->datatype & 0xFFFF0000u) &&
      zorDtKind(datatype) == zorDtKind(type->datatype)) {
    P.raiseErrorf(ZOR_ERR_RECURSIVE_TYPE);
    datatype = ZOR_DT_VOID;
  } else if (datatype == 0) {
    datatype = ZOR_DT_VOID;
  } else if (zorDtKind(datatype) == ZOR_DT_APP_DATA) {
    char text[ZOR_CTX_TEXT_SIZE];
    wsprintfA(text, "TYPE member '%.40s' cannot be of an application data type", name);
    P.raiseErrorText(ZOR_ERR_TYPE_MEMBER_ADT, text);
    datatype = ZOR_DT_VOID;
  }
  if (type->findMemberByName(inst, name)) {
    P.raiseErrorf(ZOR_ERR_TYPE_MEMBER_REDEFINITION, name);
    return nullptr;
  }
  zorDeclState &st = declState(P);
  uint32_t at = offset >= 0 ? (uint32_t)offset : st.typeOffset;
  uint32_t size = datatype == ZOR_DT_VOID ? 0 : typeStorageSize(inst, datatype | ZOR_DT_BYVALUE, false);
  // Offsets and the layout size are 16-bit: a member that would end past
  // them is refused rather than wrapping onto the record's start.
  if (at + size > 0xFFFF) {
    P.raiseErrorf(ZOR_ERR_VAR_STORAGE_32K);
    return nullptr;
  }
  zorFieldSymbol *member = newSymbol<zorFieldSymbol>(inst, permanent, name);
  if (!member) return nullptr;
  member->datatype = datatype;
  member->storageClass = ZOR_SC_MODULE;
  member->offset = (uint16_t)at;
  if (!type->addMember(inst, member)) {
    delete member;
    return nullptr;
  }
  // The offset follows the member added last, not the furthest one: offset 8 with size 4 leaves 12
  // even if an earlier member ended at 20.
  st.typeOffset = (uint16_t)(at + size);
  return member;
}

void endTypeDefinition(zorParser &P, zorRecordTypeSymbol *type, bool permanent, int32_t size) {
  (void)permanent;
  if (!type) return;
  zorDeclState &st = declState(P);
  uint16_t running = st.typeOffset;
  // Reached also when each member was reduced to VOID, and tested even when an explicit size is
  // given.
  if (running == 0) {
    P.raiseErrorf(ZOR_ERR_ELEMENT_NOT_DEFINED);
    running = 1;
  }
  type->layoutSize = size >= 0 ? (uint16_t)size : running;
  st.typeOffset = 0;
  uint8_t keep = P.optionBytes[ZOR_OPT_TYPES];
  if (P.compiling && (keep & (P.inInclude ? ZOR_KEEP_INCLUDED : ZOR_KEEP_SOURCE)))
    declEmitTypeLayout(P, type);
}
