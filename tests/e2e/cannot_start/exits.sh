#!/bin/sh
# A build that cannot run on this computer: it ends at once with status 1.
exit 1
