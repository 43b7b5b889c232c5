pid=$1; app=$2; staged=$3; backup=$4
i=0
while kill -0 "$pid" 2>/dev/null; do
  i=$((i + 1))
  if [ "$i" -gt 600 ]; then
    rm -rf "$staged"
    exit 1
  fi
  sleep 0.5
done
rm -rf "$backup"
if mv "$app" "$backup"; then
  if mv "$staged" "$app"; then
    rm -rf "$backup"
  else
    mv "$backup" "$app"
    rm -rf "$staged"
  fi
else
  rm -rf "$staged"
fi
"$app/bin/halvenor" >/dev/null 2>&1 &
