// A preview whose answer is the document's text itself, evaluated: a test writes the blocks it
// wants drawn (or the failure it wants raised) as the document.
({
  id: "probe",
  title: "Probe",
  extensions: ["probe"],
  languages: [],
  render: t => eval(t)
})
