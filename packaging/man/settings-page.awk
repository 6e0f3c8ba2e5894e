# Writes the manual page of the API server's settings file, pellox-api-server.conf(5), from the
# example settings file, so that the page and the example never disagree: the example's first
# comment block describes the file; each later comment describes the settings written right
# under it. Variables: version, date (as "December 2026"), out (the page's file).

# A text as roff: backslashes kept, a dash that starts a word a minus sign, no line starting
# with a control character.
function roff(text,    out, i, c, previous) {
    out = ""
    previous = " "
    for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        if (c == "\\") c = "\\e"
        else if (c == "-" && previous == " ") c = "\\-"
        out = out c
        previous = substr(text, i, 1)
    }
    if (out ~ /^[.']/) out = "\\&" out
    return out
}

function flushGroup(    i) {
    if (keys == 0) return
    for (i = 1; i <= keys; i++) {
        print (i == 1 ? ".TP" : ".TQ") > out
        print "\\fB" roff(key[i]) "\\fR = " (value[i] == "" ? "(empty)" : roff(value[i])) > out
    }
    if (comment != "") print roff(comment) > out
    keys = 0
    comment = ""
}

BEGIN {
    print ".TH PELLOX-API-SERVER.CONF 5 \"" date "\" \"Pellox " version "\" \"File Formats\"" > out
    print ".SH NAME" > out
    print "pellox-api-server.conf \\- settings of the Pellox API server" > out
    print ".SH SYNOPSIS" > out
    print ".I /etc/pellox\\-api\\-server/server.conf" > out
    print ".SH DESCRIPTION" > out
    inHeader = 1
    keys = 0
}

/^[ \t]*#/ {
    line = $0
    sub(/^[ \t]*# ?/, "", line)
    if (inHeader) {
        header = header (header == "" ? "" : " ") line
    } else {
        # A comment after settings starts the next group.
        if (keys > 0) flushGroup()
        comment = comment (comment == "" ? "" : " ") line
    }
    next
}

/^[ \t]*$/ {
    if (inHeader && header != "") {
        print roff(header) > out
        print ".PP" > out
        print "Lines that begin with # are comments. The settings, with the example's values:" > out
        print ".SH SETTINGS" > out
        inHeader = 0
    } else if (!inHeader) {
        flushGroup()
    }
    next
}

/=/ {
    keys++
    key[keys] = $0
    sub(/[ \t]*=.*/, "", key[keys])
    sub(/^[ \t]*/, "", key[keys])
    value[keys] = $0
    sub(/^[^=]*=[ \t]*/, "", value[keys])
    sub(/[ \t]*$/, "", value[keys])
    next
}

END {
    flushGroup()
    print ".SH FILES" > out
    print ".TP" > out
    print ".I /etc/pellox\\-api\\-server/server.conf" > out
    print "the settings the system unit pellox\\-api\\-server.service hands the server (mode 0600," > out
    print "owner root)" > out
    print ".TP" > out
    print ".I /usr/share/pellox/api\\-server/pellox\\-api\\-server.conf.example" > out
    print "the example this page is made from" > out
    print ".SH SEE ALSO" > out
    print ".BR pellox\\-api\\-server (1)," > out
    print ".BR pellox\\-api\\-admin (1)" > out
}
