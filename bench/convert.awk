# What a user might write instead of the converter: the B, T and t lines of
# a listing turned into the same commands, with FILE when the file changes
# (but no full-path resolution). Run with: awk -f convert.awk LISTING > OUT
BEGIN { ORS = "\r\n"; print "CLEARLINEINFO Y" }
{
    sub(/\r$/, "")
    file = ""; line = ""
    if (split($0, part, "\t") > 1) {
        n = split(part[2], loc, ":")
        line = loc[n]
        file = substr(part[2], 1, length(part[2]) - length(line) - 1)
    }
    if (file != "" && file != cfile) { print "FILE " file; cfile = file }
    if ($2 == "B") print "DEF " $3 " 0x" $1
    else if ($2 == "T" && line != "") { print "FUNCTION " $3 " C:0x" $1; print "DEF " $3 " 0x" $1 " %code" }
    else if ($2 == "t" && line != "" && line + 0 != sline) { sline = line + 0; print "LINE " line ". C:0x" $1 }
}
