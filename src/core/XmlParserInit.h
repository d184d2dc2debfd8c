#pragma once
// libxml2 wants its global state set up once, before threads parse at the same time. Every reader of XML
// calls this before its first parse; it is inline so that targets building only a reader's sources share it.

#include <libxml/parser.h>

#include <mutex>

inline void InitXmlParser()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}
