/*
 * Passes the parent to QObject, which deletes the channel with it.
 */
#include "comtrade/comtradechannel.h"

ComtradeChannel::ComtradeChannel(QObject* parent) : QObject(parent)
{
}
