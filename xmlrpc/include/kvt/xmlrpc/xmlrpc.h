// The whole XML-RPC library: values, text form, reporting and the client.
#pragma once

#include "kvt/xmlrpc/base64.h"
#include "kvt/xmlrpc/client.h"
#include "kvt/xmlrpc/datetime.h"
#include "kvt/xmlrpc/exception.h"
#include "kvt/xmlrpc/report.h"
#include "kvt/xmlrpc/tags.h"
#include "kvt/xmlrpc/variant.h"
